// Piovt1: the picture turned about its right edge, its left edge pushed away by c0; c1 is the edge's brightness.
void main()
{
    float far = 1.0 - c[0].x * 2.0 * (1.0 - t0.x);
    float y = (t0.y - 0.5) / max(far, 0.05) + 0.5;
    float x = t0.x;
    bool inside = y >= 0.0 && y <= 1.0;
    vec3 edge = vec3(c[1].x);
    colour = vec4(inside ? texture(s0, vec2(x, y)).rgb * (0.6 + 0.4 * far) : edge, 1.0);
}
