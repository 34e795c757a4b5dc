// Gray Scale: the luma of the picture.
void main()
{
    float y = dot(texture(s0, t0).rgb, vec3(0.299, 0.587, 0.114));
    colour = vec4(vec3(y), 1.0);
}
