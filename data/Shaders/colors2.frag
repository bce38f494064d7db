#version 110
// Normal Gradient: the surface coloured by the direction it faces in the
// view (x red, y green, z blue), shaded by light 0.
varying vec3 v;
varying vec3 N;
varying vec4 c;
varying vec3 eye;
void main(void)
{
  vec3 n = normalize(N);
  if (dot(n, normalize(eye)) < 0.0) n = -n;
  vec4 lp = gl_LightSource[0].position;
  vec3 L = normalize(lp.xyz - v * lp.w);
  float diffuse = max(dot(n, L), 0.0);
  gl_FragColor = vec4((0.5 + 0.5 * n) * (0.5 + 0.5 * diffuse), c.a);
}
