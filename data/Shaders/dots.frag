#version 110
// Dots: round dark-red dots on the lit surface, fixed to the model (a
// lattice of balls around its centre cut by the surface).
varying vec3 v;
varying vec3 N;
varying vec4 c;
varying vec3 p;
varying vec3 eye;
void main(void)
{
  vec3 n = normalize(N);
  vec3 E = normalize(eye);
  if (dot(n, E) < 0.0) n = -n;
  vec4 lp = gl_LightSource[0].position;
  vec3 L = normalize(lp.xyz - v * lp.w);
  float diffuse = max(dot(n, L), 0.0);
  vec3 cell = fract(p / max(length(p), 1e-20) * 7.0 + 0.25) - 0.5;
  float inside = 1.0 - smoothstep(0.24, 0.28, length(cell));
  vec3 base = mix(c.rgb, vec3(0.7, 0.05, 0.05), inside);
  vec3 H = normalize(L + E);
  float specular = pow(max(dot(n, H), 0.0), 40.0) * 0.3;
  gl_FragColor = vec4(base * (0.25 + 0.75 * diffuse) + specular, c.a);
}
