// Blur: the picture blurred along the angle c0 in degrees, by c1.
void main()
{
    float a = radians(c[0].x);
    vec2 along = vec2(cos(a), sin(a)) * c[1].x * 8.0;
    vec3 sum = vec3(0.0);
    for (int i = -3; i <= 4; ++i)
        sum += texture(s0, t0 + along * float(i) / 4.0).rgb;
    colour = vec4(sum / 8.0, 1.0);
}
