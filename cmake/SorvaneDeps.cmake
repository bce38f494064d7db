# Third-party libraries, found once for the whole tree. Each becomes an
# imported or interface target named sorvane::<lib>.
find_package(Threads REQUIRED)

# FLTK 1.3 with OpenGL, GLU and GLEW. Debian's FLTK CMake package refers to
# the fluid program, which the -dev package does not install, so the
# libraries are found directly.
find_path(FLTK_INCLUDE_DIR FL/Fl.H REQUIRED)
find_library(FLTK_BASE_LIBRARY fltk REQUIRED)
find_library(FLTK_GL_LIBRARY fltk_gl REQUIRED)
find_library(FLTK_IMAGES_LIBRARY fltk_images REQUIRED)
find_package(X11 REQUIRED)
set(FLTK_LIBRARIES ${FLTK_IMAGES_LIBRARY} ${FLTK_GL_LIBRARY} ${FLTK_BASE_LIBRARY} ${X11_LIBRARIES})
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(GLEW REQUIRED)
add_library(sorvane_fltk INTERFACE)
target_include_directories(sorvane_fltk SYSTEM INTERFACE ${FLTK_INCLUDE_DIR})
target_link_libraries(sorvane_fltk INTERFACE ${FLTK_LIBRARIES} OpenGL::GL OpenGL::GLU GLEW::GLEW
  Threads::Threads)
add_library(sorvane::fltk ALIAS sorvane_fltk)

# VTK 9: the modules the tree uses.
find_package(VTK REQUIRED COMPONENTS
  CommonCore CommonDataModel CommonTransforms CommonMisc
  FiltersCore FiltersGeneral FiltersModeling FiltersSources FiltersExtraction
  IOLegacy IOPLY IOGeometry)

find_package(Eigen3 REQUIRED NO_MODULE)

find_package(GTest REQUIRED)
find_package(benchmark QUIET)
include(GoogleTest)
