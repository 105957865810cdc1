# lld links the programs, the test programs above all with their debug information,
# several times faster than the default linker; used whenever the compiler takes it.
include(CheckLinkerFlag)
option(CORVANE_USE_LLD "Link with lld when the compiler can use it" ON)
if(CORVANE_USE_LLD)
  check_linker_flag(CXX "-fuse-ld=lld" CORVANE_HAVE_LLD)
  if(CORVANE_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
