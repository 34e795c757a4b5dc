// Morph: the picture flows like liquid; c0 and c2 are the waves' numbers, c1 their phase.
void main()
{
    vec2 uv = t0;
    uv.x += sin(uv.y * c[0].x * 2.0 + c[1].x) * 0.035;
    uv.y += sin(uv.x * c[2].x * 0.1 + c[0].x) * 0.03;
    vec4 picture = texture(s0, uv);
    vec4 sprite = texture(s1, t1);
    colour = vec4(picture.rgb + sprite.rgb * 0.25, picture.a);
}
