#version 110
// Kill: the surface cut into horizontal slices; the fragments between them
// are discarded, so the background shows through the gaps.
varying vec3 v;
varying vec3 N;
varying vec4 c;
varying vec3 p;
varying vec3 eye;
void main(void)
{
  float band = fract(p.y / max(length(p), 1e-20) * 6.0 + 0.2);
  if (band < 0.45) discard;
  vec3 n = normalize(N);
  if (dot(n, normalize(eye)) < 0.0) n = -n;
  vec4 lp = gl_LightSource[0].position;
  vec3 L = normalize(lp.xyz - v * lp.w);
  float diffuse = max(dot(n, L), 0.0);
  gl_FragColor = vec4(c.rgb * (0.2 + 0.8 * diffuse), c.a);
}
