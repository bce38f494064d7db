#version 110
// Eye-space position and normal, the vertex colour, the object-space
// position, and the direction towards the viewer (taken from the projection,
// which holds the camera's look-at).
varying vec3 v;
varying vec3 N;
varying vec4 c;
varying vec3 p;
varying vec3 eye;
void main(void)
{
  v = vec3(gl_ModelViewMatrix * gl_Vertex);
  N = normalize(gl_NormalMatrix * gl_Normal);
  c = gl_Color;
  p = gl_Vertex.xyz;
  vec4 h = -(gl_ProjectionMatrixInverse * vec4(0.0, 0.0, 1.0, 0.0));
  eye = h.xyz - v * h.w;
  gl_Position = ftransform();
  // The section planes clip in eye space, as they do without a shader.
  gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
}
