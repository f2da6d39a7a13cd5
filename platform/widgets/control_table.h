// SPDX-License-Identifier: GPL-3.0-or-later
// A window's controls as one table: one row per control, as it stands when the
// window loads, and one builder that makes them. The three programs lay out
// their windows this way, so a control's look is read in one row.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class QAbstractButton;

#include <array>
#include <cstddef>
#include <vector>

namespace platform {

enum class ControlKind {
    Label,
    Picture,  // shows its picture fitted to the box, in its own proportions, never greyed
    Button,
    CheckBox,
    ComboBox,
    ListBox,
    LineEdit,
    Frame,
    Custom,  // the class of the member it is kept in
};

enum class Sizing {
    Given,           // the rectangle as given
    Pinned,          // as given and fixed: a new caption asks the window for no layout
    ToCaption,       // at the rectangle's corner, sized to the caption once
    KeepsToCaption,  // at the corner, sized to its caption whenever it changes
    WrapsCaption,    // as given; a caption wider than the button breaks over lines
};

// points 0: the font of the window.
struct ControlFont {
    qreal points = 0;
    QFont::Weight weight = QFont::Normal;
    bool underline = false;
};

struct LoadState {
    bool enabled = true;
    bool visible = true;
};
constexpr LoadState kShown{true, true};
constexpr LoadState kDisabled{false, true};
constexpr LoadState kHidden{true, false};
constexpr LoadState kHiddenDisabled{false, false};

// Where the window keeps a built control: a member, or an element of a
// control array (the row's index says which).
class ControlMember {
  public:
    template <class W>
    ControlMember(W** member)
        : target_(member), index_(-1), store_(&storeOne<W>), make_(&makeOne<W>) {}
    template <class W, std::size_t N>
    ControlMember(std::array<W*, N>& array, int index)
        : target_(&array), index_(index), store_(&storeElement<W, N>), make_(&makeOne<W>) {}

    int index() const { return index_; }
    void store(QWidget* control) const { store_(target_, index_, control); }
    QWidget* makeOwn(QWidget* parent) const { return make_(parent); }

  private:
    template <class W>
    static void storeOne(void* target, int, QWidget* control) {
        Q_ASSERT(qobject_cast<W*>(control));
        *static_cast<W**>(target) = static_cast<W*>(control);
    }
    template <class W, std::size_t N>
    static void storeElement(void* target, int index, QWidget* control) {
        Q_ASSERT(qobject_cast<W*>(control));
        (*static_cast<std::array<W*, N>*>(target)).at(static_cast<std::size_t>(index)) =
            static_cast<W*>(control);
    }
    template <class W>
    static QWidget* makeOne(QWidget* parent) {
        return new W(parent);
    }

    void* target_;
    int index_;
    void (*store_)(void*, int, QWidget*);
    QWidget* (*make_)(QWidget*);
};

// A row names the columns it sets, in this order ({.member = &txtBuscar,
// .name = "txtBuscar", .kind = LineEdit, ...}); the member, its name and its
// kind are always given, the others keep these defaults.
struct Control {
    ControlMember member;
    const char* name;  // object name; an array element's is "name(index)"
    ControlKind kind;
    QString caption = {};
    QRect place = {};  // left, top, width, height within the parent
    Sizing sizing = Sizing::Given;
    ControlFont font = {};
    LoadState state = kShown;
    int tabIndex = -1;  // -1: none
    QString accessibleName = {};
    const char* labelledBy = nullptr;    // the label in front: its buddy, and its caption names it
    void (*setUp)(QWidget&) = nullptr;   // what the columns do not say, e.g. a list's sorting
    QString accessibleDescription = {};  // a short phrase for a person, or none
};

// Builds the rows in order (creation order is stacking order) as children of
// parent, stores each in its member, and chains the controls that take the
// focus by Tab in tab-index order. A row with a tab index also keeps it as the
// "tabIndex" property, the designed index of a control that takes no focus.
// A screen reader gets a control's name from what the window shows for it:
// its caption, the caption of its label, or the row's accessible name; an
// editable combo box's edit field gets the box's.
void buildControls(QWidget& parent, const std::vector<Control>& table);

// Where a picture box draws a picture of that size: as large as the box
// allows without distorting it, centred.
QRect fittedPicture(QSize picture, const QRect& box);

// Return and the keypad's Enter press the focused button as Space does. The
// builder does this for every button row.
void pressOnEnter(QAbstractButton& button);

}  // namespace platform
