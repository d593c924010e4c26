# The two commands of the README: `make run` and `make test`.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run build test build-test install bench fuzz clean

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVINAL_TESTS=OFF
	cmake --build build -j $(JOBS)

run: build
	./build/corvinal $(ARGS)

build-test:
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DCORVINAL_SANITIZE=ON -DCORVINAL_TESTS=ON
	cmake --build build-test -j $(JOBS)

test: build-test
	cd build-test && ctest --output-on-failure -j $(JOBS)

install:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVINAL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build build -j $(JOBS)
	cmake --install build --prefix $(PREFIX)

clean:
	rm -rf build build-test build-bench build-fuzz
