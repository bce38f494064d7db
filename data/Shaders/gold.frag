#version 110
// Gold: polished gold under light 0 (the usual gold ambient, diffuse and
// specular reflectances, shininess 51).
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
  vec3 R = reflect(-L, n);
  vec3 ambient = vec3(0.247, 0.2, 0.075);
  vec3 diffuse = vec3(0.752, 0.606, 0.226) * max(dot(n, L), 0.0);
  vec3 specular = vec3(0.628, 0.556, 0.366) * pow(max(dot(R, E), 0.0), 51.2);
  gl_FragColor = vec4(ambient + diffuse + specular, c.a);
}
