// Auto Color: the levels stretched, and the colours turning round the grey axis by c0 as time goes.
void main()
{
    vec3 v = texture(s0, t0).rgb;
    v = clamp((v - 0.06) * 1.25, 0.0, 1.0);
    float grey = dot(v, vec3(1.0)) * c[0].z;
    vec3 k = vec3(c[0].w);
    vec3 turned = c[0].x == 0.0 && c[0].y == 0.0 ? v : v * c[0].x + cross(k, v) + vec3(grey);
    colour = vec4(clamp(turned, 0.0, 1.0), 1.0);
}
