// Monochrome: the luma in one colour, which c1 holds.
void main()
{
    float y = dot(texture(s0, t0).rgb, vec3(0.299, 0.587, 0.114));
    colour = vec4(y * c[1].rgb, 1.0);
}
