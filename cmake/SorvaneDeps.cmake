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
  CommonCore CommonDataModel CommonTransforms CommonMisc CommonComputationalGeometry
  FiltersCore FiltersGeneral FiltersModeling FiltersSources FiltersExtraction FiltersGeometry
  FiltersHybrid FiltersPoints FiltersTexture FiltersVerdict FiltersSMP
  ImagingCore ImagingHybrid ImagingGeneral ImagingStencil
  IOCore IOLegacy IOPLY IOGeometry IOImage IOXML)

find_package(Eigen3 REQUIRED NO_MODULE)

# GoogleTest and Google Benchmark only for the tests and benchmarks: the
# program builds without them.
if(SORVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(SORVANE_BUILD_BENCH)
  find_package(benchmark QUIET)
endif()

# OpenCV 4 with the contrib modules (phase unwrapping, structured light).
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs videoio calib3d features2d
  phase_unwrapping structured_light)

# Assimp 5 (C interface).
find_package(assimp REQUIRED)

# Libraries without CMake packages of their own.
find_path(LIB3DS_INCLUDE_DIR lib3ds/file.h REQUIRED)
find_library(LIB3DS_LIBRARY 3ds REQUIRED)
add_library(sorvane_lib3ds INTERFACE)
target_include_directories(sorvane_lib3ds SYSTEM INTERFACE ${LIB3DS_INCLUDE_DIR})
target_link_libraries(sorvane_lib3ds INTERFACE ${LIB3DS_LIBRARY})
add_library(sorvane::lib3ds ALIAS sorvane_lib3ds)

find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
add_library(sorvane_tinyxml INTERFACE)
target_include_directories(sorvane_tinyxml SYSTEM INTERFACE ${TINYXML_INCLUDE_DIR})
target_link_libraries(sorvane_tinyxml INTERFACE ${TINYXML_LIBRARY})
target_compile_definitions(sorvane_tinyxml INTERFACE TIXML_USE_STL)
add_library(sorvane::tinyxml ALIAS sorvane_tinyxml)

find_path(OPENCTM_INCLUDE_DIR openctm.h REQUIRED)
find_library(OPENCTM_LIBRARY openctm REQUIRED)
add_library(sorvane_openctm INTERFACE)
target_include_directories(sorvane_openctm SYSTEM INTERFACE ${OPENCTM_INCLUDE_DIR})
target_link_libraries(sorvane_openctm INTERFACE ${OPENCTM_LIBRARY})
add_library(sorvane::openctm ALIAS sorvane_openctm)

# FFTW (double precision): the real FFTs under the least-squares unwrapper's
# cosine transform.
find_path(FFTW3_INCLUDE_DIR fftw3.h REQUIRED)
find_library(FFTW3_LIBRARY fftw3 REQUIRED)
add_library(sorvane_fftw3 INTERFACE)
target_include_directories(sorvane_fftw3 SYSTEM INTERFACE ${FFTW3_INCLUDE_DIR})
target_link_libraries(sorvane_fftw3 INTERFACE ${FFTW3_LIBRARY})
add_library(sorvane::fftw3 ALIAS sorvane_fftw3)

# PCL is found only by the folders that use it (its find step is slow):
#   sorvane_find_pcl(common io kdtree search features filters surface registration)
# PCL's targets name every VTK module PCL may use, the Qt one included, whose
# Qt dependency is not found in this tree; nothing here needs the GUI modules,
# so that one is taken out of them.
macro(sorvane_find_pcl)
  find_package(PCL REQUIRED COMPONENTS ${ARGN})
  foreach(_pcl_target pcl_2d pcl_io pcl_features pcl_surface)
    if(TARGET ${_pcl_target})
      get_target_property(_pcl_links ${_pcl_target} INTERFACE_LINK_LIBRARIES)
      list(REMOVE_ITEM _pcl_links VTK::GUISupportQt)
      set_target_properties(${_pcl_target} PROPERTIES INTERFACE_LINK_LIBRARIES "${_pcl_links}")
    endif()
  endforeach()
endmacro()
