# Two entry points for a fresh Debian 12 machine:
#   make run    install what is needed, build Velmo and open the demo cave
#   make test   install what is needed, build with sanitizers and run every test
JOBS ?= 3
RELEASE := build/release
ASAN := build/asan
FUZZ := build/fuzz

.PHONY: run test build deps test-deps bench fuzz clean

deps:
	scripts/install-deps

test-deps:
	scripts/install-deps --test

build: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DVELMO_TESTS=OFF >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	scripts/run-demo $(RELEASE)

test: test-deps
	scripts/check-deps
	scripts/check-format
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DVELMO_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j 2 --timeout 600
	$(MAKE) fuzz

fuzz: test-deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_FUZZ=ON >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target velmo_fuzzers
	scripts/run-fuzzers $(FUZZ) $${FUZZ_SECONDS:-10}

bench: test-deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELMO_TESTS=OFF -DVELMO_BENCH=ON >/dev/null
	cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build
