// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' icons as pixels, drawn from packaging/icons when the programs
// are built (tools/build/render_icons.cpp): for each size in kProgramIconSizes,
// size x size pixels of premultiplied ARGB, one after the other, compressed
// as qCompress does.
#pragma once

#include <cstddef>

namespace platform {

struct ProgramIconData {
    const char* program;  // "tormelo", "ip", "dorvex"
    const unsigned char* data;
    std::size_t length;
};

extern const int kProgramIconSizes[];
extern const int kProgramIconSizeCount;
extern const ProgramIconData kProgramIcons[];
extern const int kProgramIconCount;

}  // namespace platform
