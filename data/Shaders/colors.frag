#version 110
// Color Gradient: a rainbow from blue at the bottom of the model to red at
// its top (by the direction from the model's centre), lit by light 0.
varying vec3 v;
varying vec3 N;
varying vec4 c;
varying vec3 p;
varying vec3 eye;
vec3 Rainbow(float t)
{
  t = clamp(t, 0.0, 1.0);
  return clamp(vec3(1.5 - abs(4.0 * t - 3.0), 1.5 - abs(4.0 * t - 2.0), 1.5 - abs(4.0 * t - 1.0)),
               0.0, 1.0);
}
void main(void)
{
  vec3 n = normalize(N);
  if (dot(n, normalize(eye)) < 0.0) n = -n;
  vec4 lp = gl_LightSource[0].position;
  vec3 L = normalize(lp.xyz - v * lp.w);
  float diffuse = max(dot(n, L), 0.0);
  float t = 0.5 + 0.5 * p.y / max(length(p), 1e-20);
  gl_FragColor = vec4(Rainbow(t) * (0.3 + 0.7 * diffuse), c.a);
}
