// Shade Wave: bands of light and shade roll across the picture, which sways with them.
void main()
{
    float wave = sin(t0.x * 18.0 + t0.y * 6.0 + c[0].w * 12.0);
    vec2 uv = t0 + vec2(0.0, wave * 4.0 * c[1].y);
    vec4 picture = texture(s0, uv);
    vec4 sprite = texture(s1, t1);
    colour = vec4(picture.rgb * (0.7 + 0.3 * wave) + sprite.rgb * 0.25, picture.a);
}
