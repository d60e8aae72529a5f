# Orvessa ERP: `make run` and `make test` do everything on a fresh Debian 12 machine.
SANITIZE ?= 0
ifeq ($(SANITIZE),1)
  BUILD_DIR ?= build-asan
  CMAKE_FLAGS := -DORV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else
  BUILD_DIR ?= build
  CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif
JOBS ?= $(shell nproc)
# The books live outside the build tree unless the user says otherwise.
RUN_BASE_DIR := $(if $(BASE_DIR),$(BASE_DIR),$(HOME)/.local/share/orvessa)

.PHONY: all deps configure build run test bench screenshots documents assets clean format

all: build

deps:
	@./tools/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	mkdir -p "$(RUN_BASE_DIR)"
	BASE_DIR="$(RUN_BASE_DIR)" ./$(BUILD_DIR)/src/orvessa

test: build
	ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure --timeout 600

bench: build
	./$(BUILD_DIR)/bench/orv_bench $(BENCH_ARGS)

# Pictures of every screen of the shell, light and dark, on a throw-away database.
screenshots: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/tools/ui/orv_screenshots $(BUILD_DIR)/screenshots

# Every kind of printed invoice and quotation as PDF, each page also as PNG.
documents: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/tools/ui/orv_sample_documents $(BUILD_DIR)/documents

# Renders assets/src/*.svg into the icon and logo files in assets/ (committed).
assets: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/tools/ui/orv_render_assets assets/src assets

format:
	find src tests bench tools fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan
