"""The engine's desktop, files and image modules, loaded once for the whole layer.

The extension is reached through qvrpa._engine rather than through the
qvworker package: qvworker's start-up imports this layer, so going through
it would import in a circle.
"""
from qvrpa._engine import native

desktop = native().desktop
files = native().files
image = native().image
