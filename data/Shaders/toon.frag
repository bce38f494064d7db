#version 110
// Toon: the material's colour in four flat tones by the light's angle, with
// black outlines where the surface turns away from the viewer.
varying vec3 v;
varying vec3 N;
varying vec3 eye;
void main(void)
{
  vec3 n = normalize(N);
  vec3 E = normalize(eye);
  if (dot(n, E) < 0.0) n = -n;
  vec4 lp = gl_LightSource[0].position;
  vec3 L = normalize(lp.xyz - v * lp.w);
  float intensity = dot(n, L);
  float tone = intensity > 0.95 ? 1.0 : intensity > 0.6 ? 0.7 : intensity > 0.25 ? 0.45 : 0.2;
  vec3 base = gl_FrontMaterial.diffuse.rgb * vec3(1.0, 0.85, 0.55) * 1.5;
  vec3 color = dot(n, E) < 0.3 ? vec3(0.0) : base * tone;
  gl_FragColor = vec4(color, 1.0);
}
