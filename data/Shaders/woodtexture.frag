#version 110
// Wood: brown growth rings around the model's vertical axis, with a wavy
// grain, lit by light 0 with a soft varnish highlight.
varying vec3 v;
varying vec3 N;
varying vec4 c;
varying vec3 p;
varying vec3 eye;
void main(void)
{
  vec3 q = p / max(length(p), 1e-20);
  float radius = length(q.xz) * 9.0 + 0.35 * sin(q.y * 13.0 + q.x * 5.0) + 0.1 * sin(q.z * 31.0);
  float ring = fract(radius);
  float dark = smoothstep(0.0, 0.35, ring) * (1.0 - smoothstep(0.55, 1.0, ring));
  vec3 wood = mix(vec3(0.78, 0.56, 0.3), vec3(0.45, 0.26, 0.1), dark);
  vec3 n = normalize(N);
  vec3 E = normalize(eye);
  if (dot(n, E) < 0.0) n = -n;
  vec4 lp = gl_LightSource[0].position;
  vec3 L = normalize(lp.xyz - v * lp.w);
  float diffuse = max(dot(n, L), 0.0);
  float specular = pow(max(dot(n, normalize(L + E)), 0.0), 30.0) * 0.25;
  gl_FragColor = vec4(wood * (0.3 + 0.7 * diffuse) + specular, c.a);
}
