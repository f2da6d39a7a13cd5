# SPDX-License-Identifier: GPL-3.0-or-later
"""Reading and driving the programs' accessibility tree (AT-SPI), as a
screen-reader user would: roles, names, states, actions, and the few
keyboard-user gestures that work through the tree with Qt 6.4."""


DEFAULT_TIMEOUT = 20.0

# What a message box or an input box is in the tree; a program's windows are frames.
BOX_ROLES = ("alert", "dialog")


class StepFailed(AssertionError):
    pass


def safe(fn, default=None):
    try:
        return fn()
    except Exception:
        return default


# ---- reading the tree -------------------------------------------------------

def role(acc):
    return safe(lambda: acc.getRoleName(), "?")


def name(acc):
    return safe(lambda: acc.name, "") or ""


def states(acc):
    import pyatspi
    st = safe(lambda: acc.getState())
    if st is None:
        return set()
    return {pyatspi.stateToString(s) for s in st.getStates()}


def showing(acc):
    return "showing" in states(acc)


def enabled(acc):
    return "enabled" in states(acc)


def checked(acc):
    return "checked" in states(acc)


def text(acc):
    """The text of a text box (or the name of anything else)."""
    t = safe(lambda: acc.queryText())
    if t is None:
        return name(acc)
    return t.getText(0, -1)


def children(acc):
    count = safe(lambda: acc.childCount, 0)
    out = []
    for i in range(count):
        child = safe(lambda: acc.getChildAtIndex(i))
        if child is not None:
            out.append(child)
    return out


def walk(acc):
    """Every accessible under acc, acc first, depth first in tree order."""
    stack = [acc]
    while stack:
        node = stack.pop()
        yield node
        stack.extend(reversed(children(node)))


def find_all(root, role_name=None, name_is=None, pred=None):
    out = []
    for node in walk(root):
        if role_name is not None and role(node) != role_name:
            continue
        if name_is is not None and name(node) != name_is:
            continue
        if pred is not None and not pred(node):
            continue
        out.append(node)
    return out


def find(root, role_name=None, name_is=None, pred=None):
    found = find_all(root, role_name, name_is, pred)
    return found[0] if found else None


def extents(acc):
    """(x, y, width, height) on the screen."""
    import pyatspi
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def list_entries(acc):
    return [name(c) for c in children(acc) if role(c) in ("list item", "table cell")]


def dump(acc, indent=0, limit=400):
    lines = []
    count = [0]

    def visit(node, depth):
        if count[0] >= limit:
            return
        count[0] += 1
        st = states(node) & {"checked", "enabled", "showing", "focused", "selected", "active"}
        extra = ""
        if role(node) == "text":
            extra = " texto=%r" % safe(lambda: text(node), "")
        lines.append("%s%s %r %s%s" % ("  " * depth, role(node), name(node), sorted(st), extra))
        for child in children(node):
            visit(child, depth + 1)

    visit(acc, indent)
    if count[0] >= limit:
        lines.append("... (árbol recortado)")
    return "\n".join(lines)


# ---- acting -----------------------------------------------------------------

def do_action(acc, *names):
    """Runs the first of the named actions the accessible offers."""
    action = acc.queryAction()
    offered = [action.getName(i) for i in range(action.nActions)]
    for wanted in names:
        if wanted in offered:
            action.doAction(offered.index(wanted))
            return wanted
    raise StepFailed("%s %r no ofrece %s (ofrece %s)" % (role(acc), name(acc), names, offered))


def press(acc):
    """Presses a button or a menu item."""
    return do_action(acc, "Press", "press", "Click", "click", "Toggle", "ShowMenu")


def set_text(acc, value):
    acc.queryEditableText().setTextContents(value)


def grab_focus(acc):
    acc.queryComponent().grabFocus()


def choose_menu(desk, win, menu_name, item_name):
    """Opens a menu of the window's menu bar and chooses one of its items."""
    menu = desk.wait(lambda: find(win, "menu item", menu_name, pred=lambda a: role(a.parent) == "menu bar"),
                     "el menú %r existe" % menu_name, show=win)
    do_action(menu, "ShowMenu", "Press")
    item = desk.wait(lambda: find(win, "menu item", item_name, pred=showing),
                     "la opción %r del menú %r se muestra" % (item_name, menu_name), show=win)
    _deliver(lambda: press(item))


def choose_combo(desk, combo, entry):
    """Picks an entry of a combo box as a keyboard user does: open, move, Enter."""
    popup = find(combo, "list")
    entries = list_entries(popup) if popup is not None else []
    if entry not in entries:
        desk.fail("%r no está en la lista del cuadro combinado: %s" % (entry, entries), show=combo)
    do_action(combo, "ShowMenu", "Press")
    desk.wait(lambda: showing(find(combo, "list")), "la lista del cuadro combinado se despliega", show=combo)
    desk.press_keys("Home", *(["Down"] * entries.index(entry)), "Return")
    desk.wait(lambda: not showing(find(combo, "list")), "la lista del cuadro combinado se cierra", show=combo)


def _deliver(action):
    """Runs an action whose handler may open a modal box: the call may then time
    out waiting for the reply although the action was delivered."""
    try:
        action()
    except StepFailed:
        raise
    except Exception as error:
        if "timeout" not in str(error).lower() and "timed out" not in str(error).lower():
            raise


def press_button(desk, window, caption, timeout=DEFAULT_TIMEOUT):
    """Presses a button once it is there and enabled."""
    button = desk.wait(lambda: find(window, "push button", caption, pred=enabled),
                       "el botón %r está disponible" % caption, timeout, show=window)
    press(button)


def answer_input(desk, app, title, prompt, answer):
    """Answers a program's input box: types the answer, presses OK, waits for it to close."""
    box = desk.wait(lambda: find(app, "dialog", title, pred=showing), "se abre el cuadro %r" % prompt, show=app)
    desk.wait(lambda: find(box, "label", prompt), "el cuadro pregunta %r" % prompt, show=box)
    set_text(find(box, "text"), answer)
    press(find(box, "push button", "OK") or find(box, "push button", "Aceptar"))
    desk.wait(lambda: find(app, "label", prompt, pred=showing) is None, "se cierra el cuadro %r" % prompt, show=app)


def boxes(app):
    """The message and input boxes app shows now (its windows of the box roles)."""
    return [w for w in children(app) if role(w) in BOX_ROLES and showing(w)]


def box_text(box):
    """What a message box says: its labels, in order, but the empty ones."""
    return "\n".join(name(label) for label in find_all(box, "label") if name(label))
