#version 110
// Transparent: the lit surface at low opacity, least where it faces the
// viewer, blended additively over what lies behind it.
varying vec3 v;
varying vec3 N;
varying vec4 c;
varying vec3 eye;
void main(void)
{
  vec3 n = normalize(N);
  vec3 E = normalize(eye);
  if (dot(n, E) < 0.0) n = -n;
  vec4 lp = gl_LightSource[0].position;
  vec3 L = normalize(lp.xyz - v * lp.w);
  float diffuse = max(dot(n, L), 0.0);
  float rim = 1.0 - abs(dot(n, E));
  vec3 color = c.rgb * (0.35 + 0.65 * diffuse);
  gl_FragColor = vec4(color, 0.25 + 0.45 * rim);
}
