# SPDX-License-Identifier: GPL-3.0-or-later
"""Developer tools of this repository (run with the repository root on PYTHONPATH)."""
