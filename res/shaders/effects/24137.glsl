// Bright: only what is brighter than the threshold c0 stays, stretched to the full range.
void main()
{
    vec3 rgb = texture(s0, t0).rgb;
    float threshold = min(c[0].x, 0.98);
    colour = vec4(clamp((rgb - threshold) / (1.0 - threshold), 0.0, 1.0), 1.0);
}
