#version 110
// Shiny Surface: the model's colour under a bright, tight highlight, with a
// sky-and-ground reflection that grows towards the edges.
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
  vec3 R = reflect(-E, n);
  vec3 environment = mix(vec3(0.3, 0.25, 0.2), vec3(0.55, 0.7, 1.0), 0.5 + 0.5 * R.y);
  float fresnel = 0.25 + 0.75 * pow(1.0 - max(dot(n, E), 0.0), 2.0);
  float diffuse = max(dot(n, L), 0.0);
  float specular = pow(max(dot(n, normalize(L + E)), 0.0), 90.0);
  vec3 color = c.rgb * (0.15 + 0.6 * diffuse) + environment * fresnel * 0.5 + vec3(specular);
  gl_FragColor = vec4(color, c.a);
}
