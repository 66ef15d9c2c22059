# The two commands of the README: `make demo` runs the host application on its built-in demo signal
# and writes demo.png; `make test` builds everything and runs every test suite.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all bootstrap configure build test demo clean

all: build

bootstrap:
	bash tools/bootstrap.sh

configure: bootstrap
	cmake -S . -B $(BUILD) -DTAMVERO_WERROR=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	bash tools/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD)
