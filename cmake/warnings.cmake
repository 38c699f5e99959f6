# Warnings for every target of the project. The toolkit's and the libraries' headers are
# system headers, so only our own code is judged. Left out: -Wuseless-cast (it flags casts
# that only this platform's typedefs make useless: int64_t and long, ICU's UChar and
# char16_t), -Wconversion (thousands of byte and size conversions that are meant, which
# casts would only hide).
option(VELDRANE_WERROR "Treat warnings as errors (the test command and CI turn it on)" OFF)

add_compile_options(
  -Wall -Wextra -Wpedantic
  -Wshadow
  -Wnon-virtual-dtor
  -Woverloaded-virtual
  -Wold-style-cast
  -Wcast-qual
  -Wformat=2
  -Wmissing-declarations
  -Wundef
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond>
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-branches>
  $<$<CXX_COMPILER_ID:GNU>:-Wlogical-op>
)
if(VELDRANE_WERROR)
  add_compile_options(-Werror)
endif()
