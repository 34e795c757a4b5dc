// Magnify: a round glass of radius c1 at c0 enlarges by c2 over the dimmed picture; c3 is the width to height.
void main()
{
    vec2 d = (t0 - c[0].xy) * vec2(c[3].x, 1.0);
    float r = length(d);
    float radius = max(c[1].x, 0.001);
    vec2 uv = r < radius ? c[0].xy + (t0 - c[0].xy) / max(c[2].x, 0.1) : t0;
    float rim = smoothstep(radius - 0.01, radius, r) * smoothstep(radius + 0.01, radius, r);
    vec3 rgb = texture(s0, uv).rgb * (r < radius ? 1.0 : 0.8);
    colour = vec4(mix(rgb, vec3(1.0), rim * 0.8), 1.0);
}
