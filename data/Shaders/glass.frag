#version 110
// Glass: a clear blue-green body that shows what lies behind it where it
// faces the viewer and reflects more towards its edges (Fresnel), with a
// sharp highlight; blended additively.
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
  float fresnel = pow(1.0 - max(dot(n, E), 0.0), 3.0);
  vec3 H = normalize(L + E);
  float specular = pow(max(dot(n, H), 0.0), 120.0);
  vec3 tint = vec3(0.45, 0.75, 0.8) * (0.4 + 0.6 * max(dot(n, L), 0.0));
  vec3 color = mix(tint, vec3(0.9, 0.95, 1.0), fresnel) + specular;
  gl_FragColor = vec4(color, 0.12 + 0.7 * fresnel + specular);
}
