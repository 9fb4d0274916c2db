"""The core library's loggers, by name.

The registry is fixed when the module loads; callers change a logger's level,
never the registry itself.
"""
import logging
from types import MappingProxyType

loggers = MappingProxyType({"qvcore": logging.getLogger("qvcore")})
