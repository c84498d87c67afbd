# Writes the bytes of a catalog (MO) into a C++ source (OUT) as the array
# base::kEnglishScreenCatalog, so that the program carries its screens'
# catalog in itself: the window program, the tools and the browser build
# alike, with no file to find at run time.
file(READ ${MO} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.new "// Generated from the screens' English catalog; do not edit.\n#include <cstddef>\nnamespace base {\nextern const unsigned char kEnglishScreenCatalog[];\nextern const std::size_t kEnglishScreenCatalogSize;\nconst unsigned char kEnglishScreenCatalog[] = {\n${bytes}\n0};\nconst std::size_t kEnglishScreenCatalogSize = ${size};\n}  // namespace base\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
