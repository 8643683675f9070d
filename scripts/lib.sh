# Shared by the project's scripts: configure and build into build/.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QORVAL_BUILD_DIR:-$root/build}"
jobs="${QORVAL_JOBS:-$(nproc)}"

# A compiler cache keyed on paths relative to the checkout: the package builds beside build/ then
# reuse the main build's objects. Called after the dependencies are installed.
use_compiler_cache() {
  command -v ccache >/dev/null 2>&1 || return 0
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
  export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1
}

configure() {
  use_compiler_cache
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQORVAL_SKIP_DIRS= -DQORVAL_SKIP_TESTS= "$@" >/dev/null
}

build() {
  cmake --build "$build_dir" -j "$jobs" "$@"
}

# Runs "$@" on a private virtual display with a window manager and a session bus when there is no
# display; otherwise runs it as it is.
with_desktop() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
    return
  fi
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- bash -c 'openbox --sm-disable >/dev/null 2>&1 & "$@"' desktop "$@"
}
