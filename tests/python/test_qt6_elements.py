"""Elements of a Qt 6 program nobody here wrote (qt6ct, the settings tool of
Qt 6 programs). Its spin boxes export a text that is not marked editable and
take their number through their Value."""
import os

from desktop_programs import DesktopProgram
from uia_helpers import wait_until

QUICK = {"delayBefore": 0, "delayAfter": 0}


def test_a_spin_box_takes_its_number_and_the_program_keeps_it(qv):
    program = DesktopProgram("qt6ct")
    try:
        # The wheel's scroll lines on the Interface page: the spin box that shows 3.
        spin_boxes = [program.window.SpinnerControl(foundIndex=i) for i in range(1, 5)]
        lines = next(s for s in spin_boxes if qv.WinElement.GetValue(s, **QUICK) == "3")
        assert lines.GetValuePattern().IsReadOnly is False
        qv.WinElement.SetValue(lines, "7", checkResultMethod="value", **QUICK)
        qv.WinMouse.Action(program.window.ButtonControl(Name="Apply"), simulateType="message", **QUICK)
        settings = os.path.join(program.folder, "xdg_config_home", "qt6ct", "qt6ct.conf")

        def kept():
            return os.path.exists(settings) and "wheel_scroll_lines=7" in open(settings).read()
        assert wait_until(kept)
    finally:
        program.close()
