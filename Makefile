# `make run`: install what is missing, build, start the program.
# `make test`: the same set-up, then every test (C++ unit, web unit, end-to-end under a virtual display).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup build run test unit-test web-test e2e-test bench clean

setup:
	./scripts/setup.sh

build: setup
	cd web && npm run build
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/app/tavelin

unit-test: build
	ctest --test-dir $(BUILD) -L unit --output-on-failure --timeout 120 -j $(JOBS)

web-test: setup
	cd web && npm test

e2e-test: build
	./tests/e2e/run.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) -L unit --output-on-failure --timeout 120 -j $(JOBS)
	cd web && npm test
	./tests/e2e/run.sh $(BUILD)

bench: build
	./bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
