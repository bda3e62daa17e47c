# Writes a C++ source that carries a file's bytes, so that the program holds
# the file in itself, the same on every platform:
#   cmake -DSOURCE=file -DOUTPUT=file.cpp -DHEADER=dir/name.h -DNAMESPACE=ns
#         -DFUNCTION=Name -P embed_file.cmake
# The source defines `std::string_view NAMESPACE::FUNCTION()`, declared in
# HEADER. The bytes are written as numbers, so nothing in the file can end or
# change the C++ text around them; a 0 after them keeps the array from being
# empty and is not part of the view.
foreach(name SOURCE OUTPUT HEADER NAMESPACE FUNCTION)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "embed_file.cmake: -D${name}=... is missing")
  endif()
endforeach()

file(READ "${SOURCE}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line.
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${SOURCE}" NAME)

file(WRITE "${OUTPUT}" "// Made from ${name} by cmake/embed_file.cmake when the program is built; edit
// ${name}, not this file.
#include \"${HEADER}\"

namespace ${NAMESPACE} {

namespace {

const unsigned char kBytes[] = {
    ${bytes}0x00};

}  // namespace

std::string_view ${FUNCTION}() {
    return {reinterpret_cast<const char*>(kBytes), sizeof kBytes - 1};
}

}  // namespace ${NAMESPACE}
")
