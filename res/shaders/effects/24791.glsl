// Hue,Saturation: the colours turned round the grey axis by c2 (cos, sin, (1 - cos) / 3, sin / sqrt 3), then their
// saturation set by c1 with the luma weights in c3.
void main()
{
    vec3 v = texture(s0, t0).rgb;
    float grey = dot(v, vec3(1.0)) * c[2].z;
    vec3 k = vec3(c[2].w);
    vec3 turned = v * c[2].x + cross(k, v) + vec3(grey);
    vec3 rgb = turned * c[1].x + vec3(dot(turned, c[3].rgb));
    colour = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
