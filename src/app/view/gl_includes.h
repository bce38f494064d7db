#pragma once
// OpenGL through GLEW (which must come before any other GL header), GLU and
// the toolkit's GLUT emulation.
#include <GL/glew.h>
// GLEW first.
#include <GL/glu.h>
#include <FL/glut.H>
