# shellcheck shell=bash
# Sourced by the build scripts: compile through ccache when it is installed, with paths taken
# relative to the checkout, so that a later build of the same sources in another folder of it
# (the source tarball's test) reuses the first build's objects.
# Sets launcher, the CMake arguments to pass.
# shellcheck disable=SC2034 # used by the scripts that source this one
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi
