# The Python client of the bench's HTTP control. Built with the setuptools
# already on the machine, so that "pip install ./clients/python" (or with
# --target DIR) needs no network.
from setuptools import setup

setup(
    name="pmsbench",
    version="1.0.0",
    description="Drive Pmsbench, the hotel PMS test bench, from Python tests",
    packages=["pmsbench"],
    python_requires=">=3.9",
    extras_require={"events": ["websocket-client"]},
    entry_points={"pytest11": ["pmsbench = pmsbench.plugin"]},
)
