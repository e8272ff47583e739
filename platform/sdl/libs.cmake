# The desktop window (QX_DISPLAY=sdl) uses SDL2 when the build finds its
# headers; the library itself is bound when the window opens, so a headless
# run never maps it.
find_package(SDL2 QUIET)
if(SDL2_FOUND)
  if(TARGET SDL2::SDL2)
    target_include_directories(qxplat PRIVATE $<TARGET_PROPERTY:SDL2::SDL2,INTERFACE_INCLUDE_DIRECTORIES>)
  else()
    target_include_directories(qxplat PRIVATE ${SDL2_INCLUDE_DIRS})
  endif()
  target_compile_definitions(qxplat PRIVATE QX_HAVE_SDL2=1)
endif()
