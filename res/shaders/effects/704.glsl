// Emboss: the picture as a relief lit from the top left.
void main()
{
    vec3 weights = vec3(0.299, 0.587, 0.114);
    float before = dot(texture(s0, t0 - c[1].xy * 1.5).rgb, weights);
    float after = dot(texture(s0, t0 + c[1].xy * 1.5).rgb, weights);
    colour = vec4(vec3(clamp(0.5 + (before - after) * 2.0, 0.0, 1.0)), 1.0);
}
