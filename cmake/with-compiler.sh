#!/bin/sh
# A compiler launcher: with-compiler.sh COMPILER BUILD-COMPILER ARGUMENTS... compiles with
# COMPILER instead of the build's own, with the same arguments.
compiler=$1
shift 2
exec "$compiler" "$@"
