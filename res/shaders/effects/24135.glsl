// Bands: c0 bands across the picture, each other one pushed aside by c1, with shaded edges.
void main()
{
    float band = t0.y * c[0].x;
    float odd = mod(floor(band), 2.0);
    vec2 uv = vec2(t0.x + (odd * 2.0 - 1.0) * c[1].x, t0.y);
    float shade = 0.75 + 0.25 * sin(fract(band) * 3.14159);
    colour = vec4(texture(s0, uv).rgb * shade, 1.0);
}
