// ToneMapping: c0 takes the fog c1 away, c2 sets the exposure in stops and c3 the gamma; the vignette lies round c4
// with strength c5, and c6 and c7 shape it.
void main()
{
    vec3 rgb = texture(s0, t0).rgb;
    rgb = max(rgb - c[0].x * c[1].rgb * 0.5, 0.0);
    rgb *= exp2(c[2].x);
    rgb = pow(rgb, vec3(1.0 / max(c[3].x, 0.1)));
    float r = length(t0 - c[4].xy);
    float vignette = 1.0 - c[5].x * smoothstep(c[7].x, c[7].x + 0.6, r) * (0.5 - 0.5 * c[6].x + 0.3);
    colour = vec4(clamp(rgb * vignette, 0.0, 1.0), 1.0);
}
