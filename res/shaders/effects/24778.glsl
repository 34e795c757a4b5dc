// Super Ellipse: the picture inside |x/a|^m + |y/b|^n <= 1, with a and b in c0 and c1, m in c2 and n in c3.
void main()
{
    vec2 p = (t0 - 0.5) * 2.0;
    float m = max(c[2].x, 0.05);
    float n = max(c[3].x, 0.05);
    float shape = pow(abs(p.x) / max(c[0].x, 0.01), m) + pow(abs(p.y) / max(c[1].x, 0.01), n);
    float inside = 1.0 - smoothstep(0.95, 1.05, shape);
    vec3 rgb = texture(s0, t0).rgb;
    colour = vec4(rgb * inside + rgb * 0.15 * (1.0 - inside), 1.0);
}
