// Path: the picture runs along a bent path, which c0 bends one way and the other.
void main()
{
    vec2 uv = vec2(t0.x + 0.06 * sin(t0.y * 6.28318) + c[0].x * sin(t0.y * 3.14159),
                   t0.y + (0.04 + c[0].x * 0.5) * sin(t0.x * 6.28318));
    vec4 picture = texture(s0, uv);
    float edge = step(0.0, uv.x) * step(uv.x, 1.0) * step(0.0, uv.y) * step(uv.y, 1.0);
    vec4 sprite = texture(s1, t1);
    colour = vec4(picture.rgb * edge + sprite.rgb * 0.25, picture.a);
}
