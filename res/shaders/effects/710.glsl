// Spot Light: a round light circles over a darkened picture.
void main()
{
    vec2 centre = vec2(0.5 + 0.3 * cos(c[0].w * 3.0), 0.5 + 0.25 * sin(c[0].w * 4.0));
    vec2 d = (t0 - centre) * vec2(c[0].x / c[0].y, 1.0);
    float light = 0.25 + 1.25 * smoothstep(0.35, 0.05, length(d));
    colour = vec4(texture(s0, t0).rgb * light, 1.0);
}
