# Runtime folders beside the program (osmosis-0.48.3/, java8/): laid out from the system packages.
