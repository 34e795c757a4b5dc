// ZoomBlur: the picture blurred towards the point c0, by c1.
void main()
{
    vec3 sum = vec3(0.0);
    vec2 towards = c[0].xy - t0;
    for (int i = 0; i < 8; ++i)
        sum += texture(s0, t0 + towards * c[1].x * float(i) / 2.0).rgb;
    colour = vec4(sum / 8.0, 1.0);
}
